std::cout << count << '\n';

std::vector<std::string> names;

#include <vector>

#include <string>

using namespace std;

cout << "Total: " << total << endl;

auto it = map.find(key);

for (const auto& item : items) {

std::unique_ptr<Widget> w = std::make_unique<Widget>();

class Shape {
public:
    virtual double area() const = 0;
};

std::map<std::string, int> ages;

int main() {

template <typename T>
T max_of(T a, T b) { return a > b ? a : b; }

std::string line;
std::getline(std::cin, line);

namespace fs = std::filesystem;

std::sort(names.begin(), names.end());

const auto size = v.size();

throw std::runtime_error("file not found");

std::lock_guard<std::mutex> lock(mutex_);

std::cerr << "error: " << e.what() << '\n';

nullptr

auto sum = std::accumulate(v.begin(), v.end(), 0);

struct Point { int x; int y; };

std::thread t(worker);
t.join();
