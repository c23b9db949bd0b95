// A folder for whole conversions of one small measurement file, run7.prb,
// again and again: as each run finds it, and what it holds afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace daqsplit {

inline const char* const MEASUREMENT = "head \r\nANODE \r\n1 2\r\n3 4\r\n: CathodeN 5 6 : CathodeP 7 8 :\r\n";
// The section files that a conversion of MEASUREMENT writes.
inline const std::map<std::string, std::string> NEW_CONTENT = {
    {"and_run7.txt", "1,2\r\n3,4\r\n"}, {"caN_run7.txt", "5,6\r\n"}, {"caP_run7.txt", "7,8\r\n"}};

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void write_file(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

class conversion_folder {
public:
    explicit conversion_folder(const std::string& kind)
    {
        std::random_device seed;
        path_ = (std::filesystem::temp_directory_path() / ("daqsplit-" + kind + "-" + std::to_string(seed()))).string();
        std::filesystem::create_directory(path_);
    }
    conversion_folder(const conversion_folder&) = delete;
    conversion_folder& operator=(const conversion_folder&) = delete;
    ~conversion_folder() { std::filesystem::remove_all(path_); }

    const std::string& path() const { return path_; }
    std::string base() const { return path_ + "/run7"; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    std::set<std::string> listing() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Only the measurement file and, with `earlier`, each section file
    // holding "earlier " and its name.
    void lay_out(bool earlier) const
    {
        for (const std::string& name : listing()) std::filesystem::remove(file(name));
        write_file(file("run7.prb"), MEASUREMENT);
        if (!earlier) return;
        for (const auto& entry : NEW_CONTENT) write_file(file(entry.first), "earlier " + entry.first);
    }

private:
    std::string path_;
};

}  // namespace daqsplit
