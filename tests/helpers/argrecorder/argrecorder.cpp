// A program that records how it was started, for tests that start programs:
// its arguments, current folder, standard streams, session and open
// descriptors, written as one JSON object to the file named by
// $TAVOLIN_ARGRECORDER_OUT (or, when that is unset, by its first argument,
// which is then left out of the record). No Qt, so it starts fast.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// "devnull", "closed" or "other".
std::string streamKind(int fd)
{
    struct stat st
    {
    }, null{};
    if (::fstat(fd, &st) != 0)
        return "closed";
    if (::stat("/dev/null", &null) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev)
        return "devnull";
    return "other";
}

std::string fdList()
{
    std::string out = "[";
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return "[]";
    const int own = ::dirfd(dir);
    bool first = true;
    while (const dirent *entry = ::readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd <= 2 || fd == own)
            continue;
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        target[n > 0 ? n : 0] = '\0';
        out += first ? "" : ",";
        out += "{\"fd\":" + std::to_string(fd) + ",\"target\":" + quoted(target) + "}";
        first = false;
    }
    ::closedir(dir);
    return out + "]";
}

// A hexadecimal signal set of /proc/self/status ("SigBlk", "SigIgn").
std::string signalSet(const char *field)
{
    FILE *status = std::fopen("/proc/self/status", "re");
    if (!status)
        return "";
    char line[256];
    std::string value;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            value = line + length + 1;
            while (!value.empty() && (value.front() == '\t' || value.front() == ' '))
                value.erase(0, 1);
            while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
                value.pop_back();
        }
    }
    std::fclose(status);
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    const char *env = std::getenv("TAVOLIN_ARGRECORDER_OUT");
    std::string outPath;
    std::vector<std::string> args;
    if (env && *env) {
        outPath = env;
        for (int i = 0; i < argc; ++i)
            args.emplace_back(argv[i]);
    } else if (argc >= 2) {
        outPath = argv[1];
        args.emplace_back(argv[0]);
        for (int i = 2; i < argc; ++i)
            args.emplace_back(argv[i]);
    } else {
        std::fputs("argrecorder: set TAVOLIN_ARGRECORDER_OUT or give the output file first\n",
                   stderr);
        return 2;
    }

    // Taken before anything of ours is opened.
    const std::string fds = fdList();

    std::string json = "{\"argv\":[";
    for (size_t i = 0; i < args.size(); ++i)
        json += (i ? "," : "") + quoted(args[i]);
    json += "]";
    char cwd[4096];
    json += ",\"cwd\":" + quoted(::getcwd(cwd, sizeof cwd) ? cwd : "");
    json += ",\"stdin\":" + quoted(streamKind(0));
    json += ",\"stdout\":" + quoted(streamKind(1));
    json += ",\"stderr\":" + quoted(streamKind(2));
    const pid_t ppid = ::getppid();
    json += ",\"pid\":" + std::to_string(::getpid());
    json += ",\"ppid\":" + std::to_string(ppid);
    json += ",\"sid\":" + std::to_string(::getsid(0));
    json += ",\"parent_sid\":" + std::to_string(::getsid(ppid));
    json += ",\"pgid\":" + std::to_string(::getpgid(0));
    json += ",\"fds\":" + fds;
    json += ",\"sigblk\":" + quoted(signalSet("SigBlk"));
    json += ",\"sigign\":" + quoted(signalSet("SigIgn"));
    json += "}\n";

    // Written aside and renamed, so a reader never sees half a record.
    const std::string tmp = outPath + ".part" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror("argrecorder: open");
        return 2;
    }
    const char *data = json.data();
    size_t left = json.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::perror("argrecorder: write");
            return 2;
        }
        data += n;
        left -= size_t(n);
    }
    ::close(fd);
    if (::rename(tmp.c_str(), outPath.c_str()) != 0) {
        std::perror("argrecorder: rename");
        return 2;
    }

    // Stay alive a while when asked, for tests that look at a running program.
    if (const char *ms = std::getenv("TAVOLIN_ARGRECORDER_SLEEP_MS")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(ms, nullptr, 10)));
    }
    return 0;
}
