/* subreaper LOG COMMAND [ARGS...]: runs COMMAND as a child subreaper, so that
 * every process it leaves behind (a Wine program, double-forked by its
 * starter and so an orphan) is reaped here; each one that ends by a signal
 * or with a status other than 0 is written to LOG with its pid and command
 * line, read before it is reaped. Ends with COMMAND's status once COMMAND
 * has ended and no other descendant is left, or 10 s after COMMAND ended. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static void command_line(pid_t pid, char *out, size_t size) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/cmdline", (int)pid);
    int fd = open(path, O_RDONLY);
    ssize_t n = fd < 0 ? -1 : read(fd, out, size - 1);
    if (fd >= 0) close(fd);
    if (n <= 0) {  /* a zombie keeps only its name */
        snprintf(path, sizeof path, "/proc/%d/comm", (int)pid);
        fd = open(path, O_RDONLY);
        n = fd < 0 ? -1 : read(fd, out, size - 1);
        if (fd >= 0) close(fd);
        if (n <= 0) { snprintf(out, size, "?"); return; }
        if (out[n - 1] == '\n') n--;
    }
    for (ssize_t i = 0; i < n; i++) if (out[i] == 0) out[i] = ' ';
    out[n] = 0;
}

int main(int argc, char **argv) {
    if (argc < 3) { fprintf(stderr, "usage: subreaper LOG COMMAND [ARGS...]\n"); return 2; }
    FILE *log = fopen(argv[1], "a");
    if (!log) { perror(argv[1]); return 2; }
    setvbuf(log, NULL, _IOLBF, 0);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    pid_t main_pid = fork();
    if (main_pid == 0) { fclose(log); execvp(argv[2], argv + 2); perror(argv[2]); _exit(127); }
    int main_status = 0, main_done = 0;
    time_t main_end = 0;
    for (;;) {
        siginfo_t info;
        memset(&info, 0, sizeof info);
        int flags = WEXITED | WNOWAIT | (main_done ? WNOHANG : 0);
        if (waitid(P_ALL, 0, &info, flags) < 0) { if (errno == EINTR) continue; break; }
        if (info.si_pid == 0) {  /* only after COMMAND ended: some left, none ended yet */
            if (time(NULL) - main_end >= 10) break;
            usleep(100000);
            continue;
        }
        char cmd[512];
        command_line(info.si_pid, cmd, sizeof cmd);
        int status;
        waitpid(info.si_pid, &status, 0);
        if (info.si_pid == main_pid) { main_status = status; main_done = 1; main_end = time(NULL); continue; }
        if (info.si_code != CLD_EXITED || info.si_status != 0) {
            struct timespec ts; clock_gettime(CLOCK_REALTIME, &ts);
            fprintf(log, "%ld.%03ld pid %d %s %d: %s\n", (long)ts.tv_sec, ts.tv_nsec / 1000000L,
                    (int)info.si_pid, info.si_code == CLD_EXITED ? "exit" : "signal", info.si_status, cmd);
        }
    }
    return WIFEXITED(main_status) ? WEXITSTATUS(main_status) : 128 + WTERMSIG(main_status);
}
