/*
 * Keeps named accounts in a map, deposits, withdraws and prints each balance; deposit throws on a
 * zero or negative amount, while withdraw returns false rather than go below zero.
 */
#include <iostream>
#include <map>
#include <string>
#include <stdexcept>

using namespace std;

class Account {
public:
    Account(string owner, double balance = 0.0) : owner_(move(owner)), balance_(balance) {}

    void deposit(double amount) {
        if (amount <= 0) throw invalid_argument("amount must be positive");
        balance_ += amount;
    }

    bool withdraw(double amount) {
        if (amount > balance_) return false;
        balance_ -= amount;
        return true;
    }

    double balance() const { return balance_; }
    const string& owner() const { return owner_; }

private:
    string owner_;
    double balance_;
};

int main() {
    map<string, Account> accounts;
    accounts.emplace("ana", Account("ana", 100));
    accounts.at("ana").deposit(50);
    // 100 + 50 = 150 is less than 500, so withdraw returns false, the balance stays 150 and the
    // message prints.
    if (!accounts.at("ana").withdraw(500)) {
        cout << "insufficient funds" << endl;
    }
    for (const auto& [name, account] : accounts) {
        cout << name << ": " << account.balance() << "\n";
    }
    int* raw = new int[10];
    delete[] raw;
    cin.get();
    return 0;
}
