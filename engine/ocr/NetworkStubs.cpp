// Tesseract's archive reaches libcurl only to fetch images named by URL and libarchive only
// to read models packed in archives; the converter hands it images in memory and reads the
// plain models Debian installs. The command-line program is linked statically, and both
// libraries' own dependencies (TLS, LDAP, Kerberos, ACLs) have no static archives: these
// stand-ins fail every call instead, which Tesseract reports as "cannot fetch" or falls back
// from to reading the model file directly. Linked only into static programs.
#include <cstddef>

extern "C" {

void* curl_easy_init() {
    return nullptr;
}
int curl_easy_setopt(void*, int, ...) {
    return 1;
}
int curl_easy_perform(void*) {
    return 1;
}
void curl_easy_cleanup(void*) {}
const char* curl_easy_strerror(int) {
    return "no network access";
}

void* archive_read_new() {
    return nullptr;
}
int archive_read_support_format_all(void*) {
    return -30;
}
int archive_read_support_filter_all(void*) {
    return -30;
}
int archive_read_open_filename(void*, const char*, size_t) {
    return -30;
}
int archive_read_next_header(void*, void**) {
    return 1;
}
int archive_read_free(void*) {
    return 0;
}
long archive_read_data(void*, void*, size_t) {
    return -30;
}
long archive_entry_size(void*) {
    return 0;
}
const char* archive_entry_pathname(void*) {
    return "";
}
}
