// The joining of continued pages in a PDF file that Qt's writer wrote (see
// pdf_pages.h). Only the few objects that describe the pages are read,
// by the offsets of the file's cross-reference table: the page contents,
// however large, are neither read nor copied.
#include "platform/gdi/drivers/pdf_pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace gdi {

namespace {

class PdfFile {
 public:
  // The name is the one the writer opened (a link in /proc/self/fd to the
  // new file, followed as the writer followed it); the file must be the one
  // it wrote.
  PdfFile(const char* path, dev_t device, ino_t inode) : fd_(::open(path, O_RDWR | O_CLOEXEC | O_NOCTTY)) {
    struct stat info {};
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == device &&
        info.st_ino == inode) {
      size_ = info.st_size;
    }
  }
  ~PdfFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  PdfFile(const PdfFile&) = delete;
  PdfFile& operator=(const PdfFile&) = delete;

  bool Usable() const { return fd_ >= 0 && size_ > 0; }
  off_t Size() const { return size_; }

  // Up to length bytes from offset.
  std::string Read(off_t offset, std::size_t length) const {
    std::string bytes(length, '\0');
    std::size_t got = 0;
    while (got < length) {
      const ssize_t n = ::pread(fd_, bytes.data() + got, length - got, offset + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }

  // The text of object number from its offset to its endobj; "" when the
  // table does not know it.
  std::string Object(int number) const {
    auto found = offsets_.find(number);
    if (found == offsets_.end()) return "";
    for (std::size_t length = 4096; length <= (1u << 24); length *= 4) {
      std::string text = Read(found->second, length);
      const std::size_t end = text.find("endobj");
      if (end != std::string::npos) return text.substr(0, end);
      if (text.size() < length) return "";
    }
    return "";
  }

  // Reads the cross-reference table and the trailer; false where they are
  // not as Qt writes them.
  bool ReadTable() {
    const off_t tailAt = std::max<off_t>(0, size_ - 1024);
    const std::string tail = Read(tailAt, static_cast<std::size_t>(size_ - tailAt));
    const std::size_t start = tail.rfind("startxref");
    if (start == std::string::npos) return false;
    table_ = std::strtoll(tail.c_str() + start + 9, nullptr, 10);
    if (table_ <= 0 || table_ >= size_) return false;
    const std::string head = Read(table_, 64);
    int first = 0, count = 0;
    int used = 0;
    if (std::sscanf(head.c_str(), "xref %d %d%n", &first, &count, &used) != 2 || first != 0 || count <= 0) {
      return false;
    }
    std::size_t entries = static_cast<std::size_t>(used);
    while (entries < head.size() &&
           (head[entries] == '\n' || head[entries] == '\r' || head[entries] == ' ')) {
      ++entries;
    }
    const std::string table =
        Read(table_ + static_cast<off_t>(entries), 20 * static_cast<std::size_t>(count) + 256);
    if (table.size() < 20 * static_cast<std::size_t>(count)) return false;
    for (int i = 0; i < count; ++i) {
      const char* entry = table.c_str() + 20 * i;
      if (entry[17] == 'n') offsets_[i] = std::strtoll(entry, nullptr, 10);
    }
    size_count_ = count;
    const std::string trailer = table.substr(20 * static_cast<std::size_t>(count));
    root_ = Reference(trailer, "/Root");
    info_ = Reference(trailer, "/Info");
    return root_ > 0;
  }

  bool Append(const std::string& bytes) {
    std::size_t put = 0;
    while (put < bytes.size()) {
      const ssize_t n =
          ::pwrite(fd_, bytes.data() + put, bytes.size() - put, size_ + static_cast<off_t>(put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      put += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The object number that key refers to in text ("/Key N 0 R"), or 0.
  static int Reference(const std::string& text, const char* key) {
    std::size_t at = text.find(key);
    if (at == std::string::npos) return 0;
    at += std::char_traits<char>::length(key);
    char* end = nullptr;
    const long number = std::strtol(text.c_str() + at, &end, 10);
    if (end == text.c_str() + at || number <= 0) return 0;
    return static_cast<int>(number);
  }

  int fd_;
  off_t size_ = 0;
  off_t table_ = 0;
  int size_count_ = 0;
  int root_ = 0, info_ = 0;
  std::map<int, off_t> offsets_;
};

// The object numbers of "N 0 R" in text, in order.
std::vector<int> References(const std::string& text) {
  std::vector<int> numbers;
  const char* at = text.c_str();
  while (*at != '\0') {
    char* end = nullptr;
    const long number = std::strtol(at, &end, 10);
    if (end == at) {
      ++at;
      continue;
    }
    if (std::string_view(end).substr(0, 4) == " 0 R") numbers.push_back(static_cast<int>(number));
    at = end;
  }
  return numbers;
}

// The entries of a resource dictionary's sub-dictionaries, as Qt writes
// them: "/Kind <<" then one "/Name value" a line, then ">>".
using Resources = std::map<std::string, std::map<std::string, std::string>>;

bool AddResources(const std::string& text, Resources* resources) {
  std::size_t line = text.find("<<");
  if (line == std::string::npos) return false;
  std::string kind;
  for (std::size_t next; (next = text.find('\n', line)) != std::string::npos; line = next) {
    ++next;
    const std::size_t end = text.find('\n', next);
    const std::string entry = text.substr(next, end == std::string::npos ? std::string::npos : end - next);
    if (entry.empty()) continue;
    if (entry == ">>") {
      kind.clear();
    } else if (entry.size() > 3 && entry[0] == '/' && entry.compare(entry.size() - 3, 3, " <<") == 0) {
      kind = entry.substr(0, entry.size() - 3);
      (*resources)[kind];
    } else if (!kind.empty() && entry[0] == '/') {
      const std::size_t space = entry.find(' ');
      if (space == std::string::npos) return false;
      (*resources)[kind][entry.substr(0, space)] = entry.substr(space + 1);
    }
  }
  return true;
}

std::string Replaced(const std::string& text, const std::string& key, const std::string& value) {
  const std::size_t at = text.find(key + " ");
  if (at == std::string::npos) return text;
  std::size_t end = at + key.size() + 1;
  // A reference "N 0 R" or a list "[ ... ]".
  if (end < text.size() && (text[end] == '[' || text[end] == '\n')) {
    end = text.find(']', end);
    if (end == std::string::npos) return text;
    ++end;
  } else {
    const std::size_t r = text.find(" R", end);
    if (r == std::string::npos) return text;
    end = r + 2;
  }
  return text.substr(0, at) + key + " " + value + text.substr(end);
}

}  // namespace

bool JoinContinuedPdfPages(const char* path, dev_t device, ino_t inode, const std::vector<bool>& continues) {
  PdfFile file(path, device, inode);
  if (!file.Usable() || !file.ReadTable()) return false;
  const int pagesNumber = PdfFile::Reference(file.Object(file.root_), "/Pages");
  const std::string pages = file.Object(pagesNumber);
  const std::size_t kidsAt = pages.find("/Kids");
  if (pagesNumber == 0 || kidsAt == std::string::npos) return false;
  const std::size_t open = pages.find('[', kidsAt), close = pages.find(']', kidsAt);
  if (open == std::string::npos || close == std::string::npos) return false;
  const std::vector<int> kids = References(pages.substr(open, close - open));
  if (kids.size() != continues.size() || kids.empty() || continues.front()) return false;

  std::string update;
  std::map<int, off_t> written;
  int next = file.size_count_;
  auto object = [&](int number, const std::string& body) {
    written[number] = file.Size() + static_cast<off_t>(update.size());
    update += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  };
  // The pieces of a page each in a graphics state of their own: the two
  // streams that open and close one.
  const int save = next++, restore = next++;
  object(save, "<<\n/Length 2\n>>\nstream\nq\n\nendstream");
  object(restore, "<<\n/Length 2\n>>\nstream\nQ\n\nendstream");

  std::string joinedKids;
  int joined = 0;
  for (std::size_t first = 0; first < kids.size();) {
    std::size_t last = first + 1;
    while (last < kids.size() && continues[last]) ++last;
    const std::string page = file.Object(kids[first]);
    if (page.empty()) return false;
    joinedKids += std::to_string(kids[first]) + " 0 R\n";
    ++joined;
    if (last - first > 1) {
      Resources resources;
      std::string contents = "[";
      for (std::size_t piece = first; piece < last; ++piece) {
        const std::string pieceText = piece == first ? page : file.Object(kids[piece]);
        const int content = PdfFile::Reference(pieceText, "/Contents");
        const std::string pieceResources = file.Object(PdfFile::Reference(pieceText, "/Resources"));
        if (content == 0 || pieceResources.empty() || !AddResources(pieceResources, &resources)) return false;
        contents.append(" ").append(std::to_string(save)).append(" 0 R ").append(std::to_string(content));
        contents.append(" 0 R ").append(std::to_string(restore)).append(" 0 R");
      }
      contents += " ]";
      std::string body = "<<\n";
      for (const auto& [kind, entries] : resources) {
        body += kind + " <<\n";
        for (const auto& [name, value] : entries) body += name + " " + value + "\n";
        body += ">>\n";
      }
      body += ">>";
      const int resourcesNumber = next++;
      object(resourcesNumber, body);
      const std::size_t bodyAt = page.find("<<");
      if (bodyAt == std::string::npos) return false;
      object(kids[first], Replaced(Replaced(page.substr(bodyAt), "/Contents", contents), "/Resources",
                                   std::to_string(resourcesNumber) + " 0 R"));
    }
    first = last;
  }
  // The page tree as it was, with the joined pages for its kids.
  const std::size_t bodyAt = pages.find("<<"), countAt = pages.find("/Count ");
  if (bodyAt == std::string::npos || bodyAt > open || countAt == std::string::npos || countAt < close)
    return false;
  const std::size_t countEnd = pages.find_first_not_of("0123456789", countAt + 7);
  if (countEnd == std::string::npos) return false;
  std::string tree(pages, bodyAt, open - bodyAt);
  tree.append("[\n").append(joinedKids).append("]");
  tree.append(pages, close + 1, countAt - close - 1);
  tree.append("/Count ").append(std::to_string(joined));
  tree.append(pages, countEnd, std::string::npos);
  object(pagesNumber, tree);

  // The update's own table of the objects it writes, and the trailer that
  // leads to the table before it.
  const off_t table = file.Size() + static_cast<off_t>(update.size());
  update += "xref\n0 1\n0000000000 65535 f \n";
  for (const auto& [number, offset] : written) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "%d 1\n%010lld 00000 n \n", number, static_cast<long long>(offset));
    update += entry;
  }
  update.append("trailer\n<<\n/Size ").append(std::to_string(next)).append("\n");
  if (file.info_ > 0) update.append("/Info ").append(std::to_string(file.info_)).append(" 0 R\n");
  update.append("/Root ").append(std::to_string(file.root_)).append(" 0 R\n/Prev ");
  update.append(std::to_string(file.table_)).append("\n>>\nstartxref\n").append(std::to_string(table));
  update.append("\n%%EOF\n");
  return file.Append(update);
}

}  // namespace gdi
