# The configuration of a print server of a test's own: it listens on a
# socket in the test's folder, keeps its spool, cache, state and logs there,
# browses for nothing and lets every local client in. Sourced by the tests
# that start one.
#
# private_cupsd_config FOLDER GROUP [LINE...]: writes FOLDER/root/cupsd.conf
# and FOLDER/root/cups-files.conf, with GROUP as the server's system group
# and each LINE added to cups-files.conf.
private_cupsd_config() {
  local folder=$1 group=$2
  shift 2
  cat >"$folder/root/cupsd.conf" <<CONF
Listen $folder/cups.sock
LogLevel info
WebInterface No
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
CONF
  {
    cat <<CONF
ServerRoot $folder/root
RequestRoot $folder/spool
CacheDir $folder/cache
StateDir $folder/state
TempDir $folder/tmp
ErrorLog $folder/log/error_log
AccessLog $folder/log/access_log
PageLog $folder/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
SystemGroup $group
CONF
    local line
    for line in "$@"; do echo "$line"; done
  } >"$folder/root/cups-files.conf"
}
