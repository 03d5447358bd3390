// FIXME: placeholder until the areas land.
