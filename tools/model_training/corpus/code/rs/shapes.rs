pub trait Area {
    fn area(&self) -> f64;
}

pub struct Circle {
    pub radius: f64,
}

impl Area for Circle {
    fn area(&self) -> f64 {
        std::f64::consts::PI * self.radius * self.radius
    }
}

pub fn largest<'a, T: Area>(items: &'a [T]) -> Option<&'a T> {
    items.iter().max_by(|a, b| a.area().partial_cmp(&b.area()).unwrap())
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn circle_area() {
        let c = Circle { radius: 1.0 };
        assert!((c.area() - 3.14159).abs() < 1e-4);
    }
}

pub struct Counter<T> {
    items: Vec<T>,
}

impl<T: Clone + Default> Counter<T> {
    pub fn new() -> Self {
        Self { items: vec![] }
    }
    pub fn push(&mut self, item: T) -> &mut Self {
        self.items.push(item);
        self
    }
    pub fn len(&self) -> usize {
        self.items.len()
    }
}

fn main() {
    let v: Vec<i32> = (1..=10).filter(|n| n % 2 == 0).map(|n| n * n).collect();
    let s = String::from("hello");
    let r = &s;
    if let Some(first) = v.first() {
        println!("{} {} {}", first, r, v.len());
    }
    let boxed: Box<dyn Area> = Box::new(Circle { radius: 2.0 });
    println!("{:.2}", boxed.area());
}
