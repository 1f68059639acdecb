// Tests of the host-name rule, profile paths, the existence test and profile file creation.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "process.hpp"
#include "profile/profile.hpp"

namespace quillmoor::profile {
namespace {

namespace fs = std::filesystem;
using model::HostDetails;
using quillmoor::testing::fileText;

/// A fresh directory, removed with everything in it at the end of the test.
class ProfileDir : public ::testing::Test {
protected:
    // Joins std::string values, so a NUL byte inside name is kept and reaches the code under test.
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void writeFile(const std::string& name, const std::string& content) const {
        // The temporary stream is closed at the end of the statement, so the content is in the
        // file before the next line of a test runs.
        std::ofstream(path(name), std::ios::binary) << content;
    }

    // Must stay above dir_: members are initialised in the order of their declaration, and dir_ is
    // made from tmp_.path().
    quillmoor::testing::TempDir tmp_;
    std::string dir_{tmp_.path()};
};

TEST(IsPlainFileName, RefusesSlashesAndTheDotNames) {
    struct Case {
        std::string name;
        bool plain;
    };
    // Only a slash anywhere, or a name that is exactly "." or "..", is refused. Names that merely
    // start with dots pass, and so does a backslash.
    const Case cases[] = {
        {"alpha", true},   {"db.example.com", true},
        {"a b", true},     {"caf\xc3\xa9", true},
        {".hidden", true}, {"...", true},
        {"..a", true},     {"a\\b", true},
        {"a/b", false},    {"/", false},
        {"alpha/", false}, {"/alpha", false},
        {".", false},      {"..", false},
        {"../x", false},   {"./", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isPlainFileName(c.name), c.plain) << c.name;
}

TEST(ProfilePath, JoinsWithoutNormalising) {
    EXPECT_EQ(profilePath("/home/u/.quillmoor/hosts", "alpha"), "/home/u/.quillmoor/hosts/alpha");
    // A slash at the end of the directory is kept, which gives two in a row.
    EXPECT_EQ(profilePath("/x/hosts/", "alpha"), "/x/hosts//alpha");
    EXPECT_EQ(profilePath("rel/./dir", "a b"), "rel/./dir/a b");
    // An empty directory still gets the joining slash, so the result is a path at the root.
    EXPECT_EQ(profilePath("", "alpha"), "/alpha");
}

TEST_F(ProfileDir, ExistenceTestTakesEveryEntryAndEveryUnansweredQuestion) {
    writeFile("file", "x");
    fs::create_directory(path("dir"));
    fs::create_symlink(path("missing-target"), path("dangling"));
    fs::create_symlink(path("file"), path("link-to-file"));
    // The existence test uses stat, which does not open the fifo and so cannot block waiting for a
    // writer.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);

    struct Case {
        const char* what;
        std::string path;
        bool free;
        int statErrno;  // what asking about the path reports, 0 when something is there
    };
    // ENOENT is the one error that counts as free; ENAMETOOLONG and ENOTDIR leave the path taken.
    // A missing parent therefore counts as free here, although creating a file there fails, as a
    // later test shows.
    const Case cases[] = {
        {"nothing there", path("alpha"), true, ENOENT},
        {"regular file", path("file"), false, 0},
        {"directory", path("dir"), false, 0},
        {"fifo", path("fifo"), false, 0},
        {"link to a file", path("link-to-file"), false, 0},
        {"dangling link (followed, nothing behind it)", path("dangling"), true, ENOENT},
        {"missing parent", path("nodir/alpha"), true, ENOENT},
        {"name longer than the file system allows", path(std::string(NAME_MAX + 1, 'a')), false,
         ENAMETOOLONG},
        {"parent is a regular file", path("file/alpha"), false, ENOTDIR},
    };
    for (const auto& c : cases) {
        struct stat st;
        errno = 0;
        const int r = ::stat(c.path.c_str(), &st);
        ASSERT_EQ(r == 0 ? 0 : errno, c.statErrno) << c.what;  // the fixture is what it claims
        EXPECT_EQ(isPathFree(c.path), c.free) << c.what;
    }
    // As a C string this path would end at "alpha", which does not exist in this test, so without
    // the NUL check the answer would wrongly be free.
    EXPECT_FALSE(isPathFree(path(std::string("alpha\0x", 7)))) << "a NUL byte cannot be asked about";
}

TEST_F(ProfileDir, ExistenceTestTakesAPathItHasNoPermissionToSearch) {
    // Root passes every permission check, so the question is asked by an unprivileged child.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // The directory above was opened for searching by group and others, so the child gets as far
    // as "locked", and the empty mode there is what stops it.
    fs::create_directory(path("locked"));
    fs::permissions(path("locked"), fs::perms::none);
    const std::string target = path("locked/alpha");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on every path, so it never runs the fixture's clean-up or the
    // rest of the test program. Its exit code is its only report to the parent.
    if (child == 0) {
        if (::geteuid() == 0) {
            const gid_t nobodyGroup = 65534;
            const uid_t nobody = 65534;
            // The groups have to go before the user: once setuid has given up root, the process
            // may no longer change its groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0)
                ::_exit(10);
        }
        struct stat st;
        // Confirms that the refusal is really EACCES, so that a pass cannot come from some other
        // error.
        if (::stat(target.c_str(), &st) == 0 || errno != EACCES) ::_exit(11);
        ::_exit(isPathFree(target) ? 12 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code to read, so this comes before WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: cannot drop privileges, 11: no EACCES, 12: reported free";
}

// The quote and angle brackets in the secret make the comparisons below cover escaping too.
const HostDetails sample{"pa\"ss<w>rd", "alpha", "sales", "ops"};

TEST_F(ProfileDir, CreatesTheEncodedFileOwnerOnlyWhateverTheMask) {
    // Neither 022 nor 077 removes an owner bit from 0600, and with a mask of 0 nothing is removed,
    // so that round shows that open itself asks for no more than 0600.
    for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        const std::string p = path("alpha-" + std::to_string(mask));
        // The mask belongs to the whole process, so it is put back before the first ASSERT, which
        // could leave the test early.
        const mode_t previous = ::umask(mask);
        const CreateResult result = createProfileFile(p, sample);
        ::umask(previous);

        ASSERT_EQ(result.outcome, CreateOutcome::Created) << result.error;
        EXPECT_EQ(result.error, "");
        struct stat st;
        ASSERT_EQ(::lstat(p.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "umask " << mask;
        const std::string bytes = fileText(p);
        EXPECT_EQ(bytes, encodeProfile(sample));
        // An empty optional never equals sample, so this also fails when the file cannot be
        // decoded.
        EXPECT_EQ(decodeProfile(bytes), sample);
    }
}

TEST_F(ProfileDir, NeverReplacesOrFollowsAnExistingEntry) {
    writeFile("file", "keep me");
    fs::create_directory(path("dir"));
    fs::create_symlink(path("target-of-dangling"), path("dangling"));
    fs::create_symlink(path("file"), path("link-to-file"));

    // The dangling link is the telling case: isPathFree calls such a path free, so only the open
    // flags keep the file from being created at its target.
    for (const char* name : {"file", "dir", "dangling", "link-to-file"}) {
        const CreateResult result = createProfileFile(path(name), sample);
        EXPECT_EQ(result.outcome, CreateOutcome::CannotCreate) << name;
    }
    EXPECT_EQ(fileText(path("file")), "keep me");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(path("dir"))));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path("dangling"))));
    // symlink_status looks at the entry itself, so even a link left at this name would be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("target-of-dangling")))) << "link was followed";
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path("link-to-file"))));
}

TEST_F(ProfileDir, CannotCreateInAMissingDirectoryOrUnderANulByte) {
    EXPECT_EQ(createProfileFile(path("nodir/alpha"), sample).outcome, CreateOutcome::CannotCreate);
    EXPECT_FALSE(fs::exists(path("nodir")));
    // Cut at the NUL byte, the name would be "alpha" in an existing directory, and the open would
    // succeed.
    EXPECT_EQ(createProfileFile(path(std::string("alpha\0x", 7)), sample).outcome,
              CreateOutcome::CannotCreate);
    EXPECT_FALSE(fs::exists(path("alpha"))) << "the name was cut at the NUL byte";
}

TEST_F(ProfileDir, AFailedWriteRemovesThePartialFile) {
    // A file size limit makes the write stop part-way with EFBIG instead of a signal.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; while it is ignored, the write fails with an error that
    // createProfileFile can handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Ten bytes is well below the 72 that any encoded profile needs, so the write cannot finish.
    // Only the soft limit is lowered, which lets the saved one be restored without privileges.
    small.rlim_cur = 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const CreateResult result = createProfileFile(path("alpha"), sample);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are both restored before the checks, so a failing check cannot leave them
    // in force for later tests.
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result.outcome, CreateOutcome::WriteFailed);
    // The "write" prefix shows that the error came from writing; a later close error would not
    // have replaced it.
    EXPECT_EQ(result.error, "write " + path("alpha") + ": file too large");
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("alpha"))));
}

}  // namespace
}  // namespace quillmoor::profile
