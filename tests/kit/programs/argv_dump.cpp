// A child for process tests. Writes to the file named by $KV_ARGV_DUMP, as NUL-terminated
// records: "A:" and each argument, "F:" and each open descriptor, "S:" and what stdin is,
// "G:1" when it leads a process group of its own. Exits with $KV_ARGV_EXIT (default 0).
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  std::string Out;
  auto Record = [&](const std::string& R) {
    Out += R;
    Out += '\0';
  };
  for (int I = 0; I < argc; ++I)
    Record(std::string("A:") + argv[I]);
  if (DIR* D = opendir("/proc/self/fd")) {
    int Own = dirfd(D);
    while (dirent* E = readdir(D)) {
      if (E->d_name[0] == '.')
        continue;
      if (std::atoi(E->d_name) == Own)
        continue;
      Record(std::string("F:") + E->d_name);
    }
    closedir(D);
  }
  char Buf[4096];
  ssize_t N = readlink("/proc/self/fd/0", Buf, sizeof Buf);
  Record("S:" + (N > 0 ? std::string(Buf, static_cast<size_t>(N)) : std::string()));
  if (getpgrp() == getpid())
    Record("G:1");

  if (const char* Path = std::getenv("KV_ARGV_DUMP")) {
    // Written aside and renamed, so a reader never sees half a file.
    std::string Tmp = std::string(Path) + ".part";
    if (FILE* F = std::fopen(Tmp.c_str(), "wb")) {
      std::fwrite(Out.data(), 1, Out.size(), F);
      std::fclose(F);
      std::rename(Tmp.c_str(), Path);
    }
  }
  const char* Code = std::getenv("KV_ARGV_EXIT");
  return Code ? std::atoi(Code) : 0;
}
