// The joining of a PDF file's pages into the pages they continue.
//
// Qt's PDF writer keeps the content of a page in memory until the page is
// done, about 130 bytes for every call drawn: a page of ten million calls
// would hold over a gigabyte. The PDF driver therefore goes on to a new page
// of the writer every so many calls, and once the writer is done, joins each
// such continuation to the page it continues: the page's content becomes the
// contents of all its pieces one after the other, each in a graphics state
// of its own (each piece sets up the page's transform anew), with the
// resources of all of them. The join is an update appended to the file, as
// PDF provides for: the pages and the page tree are written anew after the
// writer's own objects, which stay as they are.
#pragma once

#include <sys/types.h>

#include <vector>

namespace gdi {

// Joins the pages of the PDF file at path, which must be the file of device
// and inode (the one the writer wrote), that continues marks (one entry for
// each page the writer wrote, in order; true for a page that continues the
// one before) into the pages they continue. False when the file is another,
// is not one that Qt's writer wrote as expected, or the update cannot be
// written.
bool JoinContinuedPdfPages(const char* path, dev_t device, ino_t inode, const std::vector<bool>& continues);

}  // namespace gdi
