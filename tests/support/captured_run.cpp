/*
 * Runs one program to completion and returns its exit code with both output streams as text. The
 * child writes descriptors 1 and 2 to temporary files, which take any amount of output, so nothing
 * has to read while it runs. The parent waits without a time limit and then reads the files by
 * path.
 */
#include "captured_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "exec_image.h"
#include "file_text.h"

namespace fixture {

CapturedRun RunCaptured(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& directory, const std::vector<std::string>& environment) {
    char out_name[] = "/tmp/fxtest-out-XXXXXX";
    char err_name[] = "/tmp/fxtest-err-XXXXXX";
    const int out_fd = mkstemp(out_name);
    const int err_fd = mkstemp(err_name);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ExecImage image(program, std::move(argv), environment);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(127);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        image.Exec();
    }
    CapturedRun run;
    int status = 0;
    // A failed fork or a death by signal leaves exit_code at its initial -1.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exit_code = WEXITSTATUS(status);
    close(out_fd);
    close(err_fd);
    run.out = fixture::FileText(out_name);
    run.err = fixture::FileText(err_name);
    unlink(out_name);
    unlink(err_name);
    return run;
}

}  // namespace fixture
