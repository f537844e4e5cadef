#include "platform/win32/win32_files.h"

// windows.h before the headers that build on it.
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/win32/wide_text.h"

namespace {

// The record: private folders and what was written into them. A console
// control handler runs on a thread of its own, hence the lock.
struct Folder {
  std::string path;
  std::vector<std::string> files;
};

std::mutex theLock;
std::vector<Folder>& Folders() {
  static std::vector<Folder>* folders = new std::vector<Folder>();  // outlives static tear-down
  return *folders;
}

[[nodiscard]] bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The folder `path` lies directly or deeper inside, or null.
Folder* FolderHolding(const std::string& path) {
  for (Folder& folder : Folders()) {
    if (path.size() <= folder.path.size() + 1 || !IsSeparator(path[folder.path.size()])) continue;
    // Letter case aside, as the file system compares names.
    const std::wstring start = Wide(path.substr(0, folder.path.size())), own = Wide(folder.path);
    if (CompareStringOrdinal(start.c_str(), int(start.size()), own.c_str(), int(own.size()),
                             TRUE) == CSTR_EQUAL)
      return &folder;
  }
  return nullptr;
}

void Record(const std::string& path) {
  std::lock_guard<std::mutex> hold(theLock);
  if (Folder* folder = FolderHolding(path)) {
    for (const std::string& file : folder->files)
      if (file == path) return;
    folder->files.push_back(path);
  }
}

void Forget(const std::string& path) {
  std::lock_guard<std::mutex> hold(theLock);
  std::vector<Folder>& folders = Folders();
  for (size_t i = 0; i < folders.size(); ++i) {
    if (folders[i].path == path) {
      folders.erase(folders.begin() + ptrdiff_t(i));
      return;
    }
    std::vector<std::string>& files = folders[i].files;
    for (size_t j = 0; j < files.size(); ++j) {
      if (files[j] == path) {
        files.erase(files.begin() + ptrdiff_t(j));
        return;
      }
    }
  }
}

[[nodiscard]] bool Missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Removes a file or an empty folder (a reparse point itself, never what it
// points to); true when nothing is left there.
[[nodiscard]] bool RemovePath(const std::string& path) {
  const std::wstring wide = WidePath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Missing(GetLastError());
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const BOOL removed = folder ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str());
  return removed || Missing(GetLastError());
}

BOOL WINAPI OnConsoleEnd(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      RemovePrivateFiles();
      break;
    default:
      break;
  }
  return FALSE;  // the default handling ends the process
}

// An access list that lets only the current user (and the system) in, as a
// security description; empty when the user cannot be told.
std::string OwnerOnlyDescriptor() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
  std::vector<uint8_t> buffer(512);
  DWORD size = 0;
  std::string result;
  if (GetTokenInformation(token, TokenUser, buffer.data(), DWORD(buffer.size()), &size)) {
    char* sid = nullptr;
    if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      // Protected (no inherited entries); full access for the user and the
      // system, to the folder and everything made in it.
      result = std::string("D:P(A;OICI;FA;;;") + sid + ")(A;OICI;FA;;;SY)";
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return result;
}

class Win32OutputFile : public OutputFile {
 public:
  explicit Win32OutputFile(HANDLE file) : file_(file) {}
  ~Win32OutputFile() override {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  size_t Write(const void* data, size_t size) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size && !failed_) {
      const DWORD chunk = DWORD(std::min<size_t>(size - done, 1u << 30));
      DWORD written = 0;
      if (!WriteFile(file_, p + done, chunk, &written, nullptr) || written == 0) failed_ = true;
      done += written;
    }
    return done;
  }
  bool Close() override {
    if (file_ == INVALID_HANDLE_VALUE) return false;
    const bool closed = CloseHandle(file_) != FALSE;
    file_ = INVALID_HANDLE_VALUE;
    return closed && !failed_;
  }

 private:
  HANDLE file_;
  bool failed_ = false;
};

}  // namespace

void RemovePrivateFiles() {
  std::lock_guard<std::mutex> hold(theLock);
  std::vector<Folder>& folders = Folders();
  // The clean-up goes on past what cannot be removed: nothing more can be done.
  for (Folder& folder : folders) {
    for (auto it = folder.files.rbegin(); it != folder.files.rend(); ++it) (void)RemovePath(*it);
    (void)RemovePath(folder.path);
  }
  folders.clear();
}

void InstallPrivateFilesCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(RemovePrivateFiles);
    SetConsoleCtrlHandler(OnConsoleEnd, TRUE);
  });
}

std::string Win32Files::MakePrivateFolder(const std::string& prefix) {
  InstallPrivateFilesCleanup();
  // Wide: the user's name in %TEMP% may be one the code page cannot spell.
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return std::string();
  std::string base = Utf8(std::wstring(temp, length));
  if (!base.empty() && !IsSeparator(base.back())) base += '\\';

  SECURITY_ATTRIBUTES security{};
  security.nLength = sizeof security;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::string sddl = OwnerOnlyDescriptor();
  if (!sddl.empty() && ConvertStringSecurityDescriptorToSecurityDescriptorA(
                           sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    security.lpSecurityDescriptor = descriptor;

  std::string made;
  LARGE_INTEGER seed;
  QueryPerformanceCounter(&seed);
  uint32_t state = uint32_t(seed.QuadPart) ^ (GetCurrentProcessId() << 16);
  for (int attempt = 0; attempt < 100 && made.empty(); ++attempt) {
    state = state * 1664525u + 1013904223u;
    char name[16];
    wsprintfA(name, "%08lx", static_cast<unsigned long>(state));
    const std::string path = base + prefix + name;
    {
      // Recorded before it exists, so that no clean-up can miss it.
      std::lock_guard<std::mutex> hold(theLock);
      Folders().push_back(Folder{path, {}});
    }
    if (CreateDirectoryW(WidePath(path).c_str(), descriptor ? &security : nullptr)) {
      made = path;
      break;
    }
    const DWORD error = GetLastError();
    Forget(path);
    if (error != ERROR_ALREADY_EXISTS) break;
  }
  if (descriptor) LocalFree(descriptor);
  return made;
}

bool Win32Files::MakeFolder(const std::string& path) {
  Record(path);
  const std::wstring wide = WidePath(path);
  if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    Forget(path);
    return false;
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::unique_ptr<OutputFile> Win32Files::OpenForWriting(const std::string& path, CreateMode mode) {
  // A reparse point is never written through, nor replaced.
  const std::wstring wide = WidePath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
    return nullptr;
  Record(path);
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr,
                            mode == CreateMode::New ? CREATE_NEW : CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (attributes == INVALID_FILE_ATTRIBUTES) Forget(path);
    return nullptr;
  }
  // Checked again on the open file: nothing was swapped in meanwhile.
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(file);
    return nullptr;
  }
  return std::make_unique<Win32OutputFile>(file);
}

bool Win32Files::Remove(const std::string& path) {
  bool removed = RemovePath(path);
  if (!removed && releaseFiles) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) {
      releaseFiles();
      removed = RemovePath(path);
    }
  }
  if (removed) Forget(path);
  return removed;
}
