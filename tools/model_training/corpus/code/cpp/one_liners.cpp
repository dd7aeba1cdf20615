/*
 * Standalone C++ fragments rather than one program, such as a find-then-erase, a word counter, a
 * prefix test, a generic swap and a sort by age.
 */
#include <string>
#include <unordered_map>

std::string name = "world";
std::cout << "Hello, " << name << "!\n";

auto it = std::find(items.begin(), items.end(), target);
if (it != items.end()) items.erase(it);

std::unique_ptr<Widget> widget = std::make_unique<Widget>(parent);

for (auto& [name, score] : scores) total += score;

class Point {
public:
    Point(double x, double y) : x_(x), y_(y) {}
    double x() const { return x_; }
private:
    double x_, y_;
};

std::unordered_map<std::string, int> counts;
// operator[] inserts 0 for an unseen word before the increment.
++counts[word];

namespace util {
// rfind starting at position 0 can only match at the start, so starts_with("kalvex", "kal") is
// true while a match later in s is not found.
inline bool starts_with(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }
}

std::lock_guard<std::mutex> lock(mutex_);

const auto total = std::accumulate(v.begin(), v.end(), 0.0);

throw std::runtime_error("file not found: " + path);

std::cerr << "error: " << e.what() << std::endl;

template <typename T>
void swap_values(T& a, T& b) { T tmp = a; a = b; b = tmp; }

std::vector<std::string> lines;
while (std::getline(in, line)) lines.push_back(line);

virtual ~Shape() = default;

std::sort(people.begin(), people.end(), [](const Person& a, const Person& b) { return a.age < b.age; });

std::thread worker([&] { run(queue); });
worker.join();

using namespace std;
