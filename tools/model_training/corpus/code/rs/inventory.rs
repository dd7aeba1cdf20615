use std::collections::BTreeMap;

#[derive(Debug, Clone)]
struct Item {
    name: String,
    price: u32,
    quantity: u32,
}

enum Command {
    Add(Item),
    Remove(String),
    List,
}

fn apply(store: &mut BTreeMap<String, Item>, command: Command) -> Option<String> {
    match command {
        Command::Add(item) => {
            store.insert(item.name.clone(), item);
            None
        }
        Command::Remove(name) => store.remove(&name).map(|i| format!("removed {}", i.name)),
        Command::List => {
            let lines: Vec<String> = store
                .values()
                .map(|i| format!("{} x{} @ {}", i.name, i.quantity, i.price))
                .collect();
            Some(lines.join("\n"))
        }
    }
}

fn main() {
    let mut store = BTreeMap::new();
    let apple = Item { name: "apple".to_string(), price: 3, quantity: 10 };
    apply(&mut store, Command::Add(apple));
    if let Some(text) = apply(&mut store, Command::List) {
        println!("{}", text);
    }
    let total: u32 = store.values().map(|i| i.price * i.quantity).sum();
    println!("total = {}", total);
    let words = vec!["a", "b", "c"];
    for (i, w) in words.iter().enumerate() {
        println!("{}: {}", i, w);
    }
    let maybe: Result<i32, String> = "12".parse::<i32>().map_err(|e| e.to_string());
    match maybe {
        Ok(n) if n > 10 => println!("big {}", n),
        Ok(n) => println!("small {}", n),
        Err(e) => eprintln!("error: {}", e),
    }
}
