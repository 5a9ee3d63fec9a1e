// A stand-in program for tests and benchmarks: records when it started (CLOCK_MONOTONIC,
// which every process of the machine shares), its ids, current folder, open descriptors,
// blocked and ignored signals, environment and arguments into
// $TAVOLIN_RECORD_DIR/<time>-<pid>.rec, then ends. The time is in the name because
// process ids come back: a long run would write over its records.
// Fields, each ended by a NUL byte: time, pid, ppid, sid, cwd, descriptors (one
// "fd=target" per line), blocked signals, ignored signals (the hexadecimal sets of
// /proc/self/status), the number n of environment entries, n "NAME=value" entries,
// argv[0], argv[1], ...
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

extern char **environ;

namespace {

std::string descriptors()
{
    std::string out;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return out;
    const int own = dirfd(dir);
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
            continue;
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        target[n > 0 ? n : 0] = '\0';
        out += std::string(entry->d_name) + '=' + target + '\n';
    }
    closedir(dir);
    return out;
}

// A signal set of /proc/self/status ("SigBlk", "SigIgn") as it stands there: 16
// hexadecimal digits, signal n at bit n - 1. Empty when it cannot be read.
std::string signalSet(const char *name)
{
    FILE *status = std::fopen("/proc/self/status", "re");
    if (!status)
        return {};
    std::string value;
    const size_t length = std::strlen(name);
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, name, length) != 0 || line[length] != ':')
            continue;
        const char *begin = line + length + 1;
        while (*begin == ' ' || *begin == '\t')
            ++begin;
        value.assign(begin, std::strcspn(begin, " \t\n"));
        break;
    }
    std::fclose(status);
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char *dir = std::getenv("TAVOLIN_RECORD_DIR");
    if (!dir)
        return 2;
    std::string data;
    auto field = [&data](const std::string &text) {
        data += text;
        data.push_back('\0');
    };
    field(std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec));
    field(std::to_string(getpid()));
    field(std::to_string(getppid()));
    field(std::to_string(getsid(0)));
    char cwd[4096];
    field(getcwd(cwd, sizeof cwd) ? cwd : "");
    field(descriptors()); // before anything of ours is opened
    field(signalSet("SigBlk"));
    field(signalSet("SigIgn"));
    size_t entries = 0;
    while (environ[entries])
        ++entries;
    field(std::to_string(entries));
    for (size_t i = 0; i < entries; ++i)
        field(environ[i]);
    for (int i = 0; i < argc; ++i)
        field(argv[i]);

    const std::string base = std::string(dir) + '/' +
                             std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec) + '-' +
                             std::to_string(getpid());
    const std::string part = base + ".part";
    // Written aside and renamed, so a reader never sees half a record.
    FILE *f = std::fopen(part.c_str(), "wb");
    if (!f)
        return 3;
    const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (std::fclose(f) != 0 || !written)
        return 3;
    return std::rename(part.c_str(), (base + ".rec").c_str()) == 0 ? 0 : 3;
}
