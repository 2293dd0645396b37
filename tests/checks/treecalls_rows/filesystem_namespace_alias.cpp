#include <filesystem>

namespace fs = std::filesystem;
namespace boardfs = fs;

// A namespace alias of it, and an alias of the alias.
void copyBoard(const fs::path &from, const boardfs::path &to)
{
    fs::copy(from, to, fs::copy_options::recursive); // expect: std::filesystem
    boardfs::rename(to, from); // expect: std::filesystem
}
