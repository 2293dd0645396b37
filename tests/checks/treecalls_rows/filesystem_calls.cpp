#include <filesystem>

// std::filesystem, qualified and after `using namespace std`.
void clearBoard(const std::filesystem::path &board)
{
    std::filesystem::remove_all(board); // expect: std::filesystem
    std::error_code error;
    std::filesystem::create_directories(board / "src", error); // expect: std::filesystem
}

using namespace std;

bool boardExists(const filesystem::path &board)
{
    return filesystem::exists(board); // expect: std::filesystem/lookup
}
