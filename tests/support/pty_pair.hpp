// A pseudo-terminal held by the test itself, and a pipe standing in for an output stream.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <cstdlib>
#include <string>

namespace quillmoor::testing {

/// Both sides of a fresh pseudo-terminal: code under test opens or is handed the slave side; the
/// test reads the modes through a slave descriptor of its own and the output through the master.
class PtyPair {
public:
    /// A terminal of `rows` by `cols` (0 by 0 leaves the size unset).
    explicit PtyPair(unsigned short rows = 24, unsigned short cols = 80);
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    /// The slave side's path.
    const std::string& path() const { return path_; }
    /// The master side (non-blocking).
    int master() const { return master_; }
    /// The test's own slave descriptor.
    int slave() const { return slave_; }
    /// The terminal's current modes.
    termios modes() const;
    /// Sets the terminal's modes at once.
    void setModes(const termios& modes) const;
    /// Everything written to the terminal since the last call: reads until `quietMs` pass
    /// without more.
    std::string take(int quietMs = 50);
    /// Reads until `lines` line feeds have arrived, or `quietMs` pass without more.
    std::string takeLines(int lines, int quietMs = 1000);

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

/// A test with a 24 by 80 pseudo-terminal of its own, and TERM naming a common terminal type
/// while it runs (unset afterwards).
class PtyTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("TERM", "xterm-256color", 1); }
    void TearDown() override { unsetenv("TERM"); }
    PtyPair pty;
};

/// A non-blocking pipe: code under test writes to one end, the test takes what arrived.
class OutputPipe {
public:
    OutputPipe();
    ~OutputPipe();
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;

    int readFd() const { return read_; }
    int writeFd() const { return write_; }
    /// Everything written since the last call.
    std::string take() const;

private:
    int read_ = -1;
    int write_ = -1;
};

}  // namespace quillmoor::testing
