/*
 * A row-major matrix template with bounds-checked access and multiplication, an abstract Animal
 * with one Dog, and a main that uses both and sorts three ints in descending order.
 */
#include <algorithm>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace math {

template <typename T>
class Matrix {
 public:
  Matrix(std::size_t rows, std::size_t cols) : rows_(rows), cols_(cols), data_(rows * cols) {}

  // Element (r, c) sits at r * cols_ + c; in a 2x2 matrix (1, 1) is index 3, and at() throws
  // std::out_of_range past the vector's end.
  T& operator()(std::size_t r, std::size_t c) { return data_.at(r * cols_ + c); }
  const T& operator()(std::size_t r, std::size_t c) const { return data_.at(r * cols_ + c); }

  Matrix operator*(const Matrix& other) const {
    if (cols_ != other.rows_) throw std::invalid_argument("shape mismatch");
    Matrix result(rows_, other.cols_);
    // result starts at zero because the vector value-initializes its elements, so += sums the
    // products.
    for (std::size_t i = 0; i < rows_; ++i)
      for (std::size_t k = 0; k < cols_; ++k)
        for (std::size_t j = 0; j < other.cols_; ++j) result(i, j) += (*this)(i, k) * other(k, j);
    return result;
  }

  std::size_t rows() const noexcept { return rows_; }
  std::size_t cols() const noexcept { return cols_; }

 private:
  std::size_t rows_, cols_;
  std::vector<T> data_;
};

}  // namespace math

class Animal {
 public:
  virtual ~Animal() = default;
  virtual std::string speak() const = 0;
};

class Dog : public Animal {
 public:
  std::string speak() const override { return "woof"; }
};

int main() {
  math::Matrix<double> a(2, 2);
  a(0, 0) = 1.0;
  a(1, 1) = 2.0;
  auto b = a * a;
  // a is diagonal with 1 and 2, so b(1, 1) = 2 * 2 = 4.
  std::cout << b(1, 1) << std::endl;
  std::vector<std::unique_ptr<Animal>> zoo;
  zoo.push_back(std::make_unique<Dog>());
  for (const auto& animal : zoo) std::cout << animal->speak() << '\n';
  std::vector<int> v{5, 3, 9};
  std::sort(v.begin(), v.end(), [](int x, int y) { return x > y; });
  return 0;
}
