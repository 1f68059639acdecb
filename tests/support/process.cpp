// Running the built binary in a throwaway environment and capturing what it leaves behind.
#include "process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "exec_args.hpp"

namespace quillmoor::testing {

// Starts a program with exactly the arguments and environment given, feeds it input, collects both
// output streams until they close or time runs out, and turns its ending into one number. The
// other helpers give tests a scratch directory, a small fixed environment and whole-file access.
// The binary's path comes from a non-empty environment variable first, then from the compiled-in
// path; with neither, an exception is thrown.
std::string binaryPath() {
    if (const char* p = std::getenv("QUILLMOOR_BIN"); p && *p) return p;
#ifdef QUILLMOOR_BIN
    return QUILLMOOR_BIN;
#else
    throw std::runtime_error("QUILLMOOR_BIN is not set");
#endif
}

ProcessResult runProcess(const std::string& binary, const ProcessSpec& launch) {
    int inPipe[2], outPipe[2], errPipe[2];
    // Close-on-exec leaves the program only the dup2 copies at 0, 1 and 2. If it inherited the
    // write end of its own input pipe, it would never see end of input.
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    ExecArgs exec(binary, launch.args, launch.env);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (launch.detachTerminal) setsid();
        ::umask(static_cast<mode_t>(launch.umask));
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // Status 126 marks a failed chdir, 127 a failed execve. A relative binary path is looked
        // up from the new directory.
        if (launch.cwd && chdir(launch.cwd->c_str()) != 0) _exit(126);
        execve(binary.c_str(), exec.argv(), exec.envp());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    // A child that ends without reading its input would otherwise kill the test process through
    // SIGPIPE; now the write just fails. The setting stays for the whole process.
    signal(SIGPIPE, SIG_IGN);
    if (!launch.stdinData.empty()) {
        // Small inputs only: the pipe buffer holds them whole.
        ssize_t ignored = write(inPipe[1], launch.stdinData.data(), launch.stdinData.size());
        (void)ignored;
    }
    close(inPipe[1]);

    ProcessResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(launch.timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buf[4096];
    // The loop ends when both streams close, not when the child exits, so a descendant that keeps
    // them open holds it until the deadline.
    while (open > 0) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) {
            // The waitpid below then reports the kill as 128 + 9 = 137, with the output read so
            // far kept.
            kill(pid, SIGKILL);
            break;
        }
        int n = poll(fds, 2, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            if (r <= 0) {
                close(fds[i].fd);
                // poll passes over a negative descriptor, so the other stream can go on alone.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(r));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = 128 + WTERMSIG(wstatus);
    return result;
}

TempDir::TempDir() {
    // mkdtemp writes the final name over the X's, so it needs a string it can modify.
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillmoor-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave unreadable directories behind; give them back their bits first.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The bits come back before the increment that steps into the directory. Symbolic links
        // are left out because chmod would change their target, which may lie outside.
        if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
    }
    chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ec);
}

std::map<std::string, std::string> baseEnv(const std::string& home) {
    return {{"HOME", home},
            {"TZ", "UTC"},
            {"TERM", "xterm-256color"},
            {"LANG", "C.UTF-8"},
            {"PATH", "/usr/local/bin:/usr/bin:/bin"}};
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << content;
}

std::vector<std::string> listDir(const std::string& path) {
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    // readdir promises no order, so sorting makes listings comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quillmoor::testing
