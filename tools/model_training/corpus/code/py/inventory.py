import json
import os
from dataclasses import dataclass, field
from typing import Dict, List, Optional


@dataclass
class Item:
    name: str
    quantity: int = 0
    tags: List[str] = field(default_factory=list)

    def restock(self, amount: int) -> None:
        if amount <= 0:
            raise ValueError("amount must be positive")
        self.quantity += amount


class Inventory:
    def __init__(self, path: str):
        self.path = path
        self.items: Dict[str, Item] = {}

    def load(self) -> None:
        if not os.path.exists(self.path):
            return
        with open(self.path, "r", encoding="utf-8") as handle:
            data = json.load(handle)
        for entry in data.get("items", []):
            item = Item(**entry)
            self.items[item.name] = item

    def save(self) -> None:
        payload = {"items": [vars(item) for item in self.items.values()]}
        with open(self.path, "w", encoding="utf-8") as handle:
            json.dump(payload, handle, indent=2)

    def find(self, name: str) -> Optional[Item]:
        return self.items.get(name)

    def low_stock(self, threshold: int = 5) -> List[Item]:
        return sorted(
            (item for item in self.items.values() if item.quantity < threshold),
            key=lambda item: item.quantity,
        )


def main():
    inventory = Inventory("inventory.json")
    inventory.load()
    for item in inventory.low_stock():
        print(f"{item.name}: only {item.quantity} left")
    inventory.save()


if __name__ == "__main__":
    main()
