#pragma once

#include "tests/support/queryapi/scopedenvironment.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lvxtest::server_client {

// The folder of fake query tools and fake server scripts kept with the tests.
std::filesystem::path fixturesDir();

// Writes a file whole, creating its folders.
void writeTextFile(const std::filesystem::path& path, const std::string& text);

// Copies a fixture script to the target path (creating folders) and makes it
// executable, so a test can lay out a tools folder around it.
void installScript(const std::string& fixtureName, const std::filesystem::path& target);

// Waits for a fake server that we started and told to end (by removing its
// file), so that no finished child is left behind.
void reapFakeServer(std::uint32_t pid);

// Leaves a socket file at `path` that nothing listens on, as a server killed
// outright does. False when it could not be made.
bool makeAbandonedSocket(const std::filesystem::path& path);

// A descriptor that a child process would inherit (no close-on-exec), held
// for the lifetime of the object: the probe for whether
// the client hands its descriptors down to the programs it starts.
class InheritableDescriptor {
public:
    InheritableDescriptor();
    ~InheritableDescriptor();
    InheritableDescriptor(const InheritableDescriptor&) = delete;
    InheritableDescriptor& operator=(const InheritableDescriptor&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Points our standard input, output and error at one file for the lifetime
// of the object, so that a program we start that inherited them would show
// that file instead of whatever the test runner gave us (often the null
// device itself).
class ScopedStandardStreams {
public:
    explicit ScopedStandardStreams(const std::filesystem::path& file);
    ~ScopedStandardStreams();
    ScopedStandardStreams(const ScopedStandardStreams&) = delete;
    ScopedStandardStreams& operator=(const ScopedStandardStreams&) = delete;

private:
    int saved_[3];
};

// Counts how often one file is opened (by anyone), so that a test can tell
// whether a process still reads it without depending on how long anything
// takes.
class FileOpenWatch {
public:
    explicit FileOpenWatch(const std::filesystem::path& file);
    ~FileOpenWatch();
    FileOpenWatch(const FileOpenWatch&) = delete;
    FileOpenWatch& operator=(const FileOpenWatch&) = delete;

    // The openings since the last call; when there are none yet, waits at
    // most `wait` for one.
    int takeOpenings(std::chrono::milliseconds wait);

private:
    int fd_;
    std::string name_;
};

// Sets or unsets one environment variable for the lifetime of the object: the
// one-line form of the shared ScopedEnvironment.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);

private:
    lvxtest::ScopedEnvironment environment_;
};

} // namespace lvxtest::server_client
