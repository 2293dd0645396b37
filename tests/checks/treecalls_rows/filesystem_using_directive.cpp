#include <filesystem>

// Every call after it is unqualified, so the directive itself counts.
using namespace std::filesystem; // expect: std::filesystem

void dropBoard(const path &board)
{
    remove_all(board);
}
