#pragma once

#include "tests/support/queryapi/scopedenvironment.h"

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

// Sets or unsets one environment variable for the lifetime of the object: the
// one-line form of the shared ScopedEnvironment.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);

private:
    lvxtest::ScopedEnvironment environment_;
};

} // namespace lvxtest::server_client
