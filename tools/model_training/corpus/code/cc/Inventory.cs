using System;
using System.Collections.Generic;

namespace Warehouse
{
    public enum Category { Tools, Food, Toys }

    public class Product
    {
        public int Id { get; init; }
        public string Name { get; set; } = "";
        public Category Category { get; set; }
        public int Stock { get; private set; }

        public void Remove(int amount)
        {
            if (amount > Stock)
                throw new InvalidOperationException("Not enough stock");
            Stock -= amount;
        }

        public override string ToString() => $"{Id}: {Name} ({Stock})";
    }

    public static class Program
    {
        public static void Main()
        {
            var products = new Dictionary<int, Product>();
            products[1] = new Product { Id = 1, Name = "Hammer", Category = Category.Tools };
            foreach (var pair in products)
            {
                Console.WriteLine(pair.Value);
            }
            using (var writer = new System.IO.StreamWriter("log.txt"))
            {
                writer.WriteLine(DateTime.Now.ToString("yyyy-MM-dd"));
            }
            string text = null;
            Console.WriteLine(text?.Length ?? 0);
            var list = new List<string> { "a", "b" };
            list.ForEach(s => Console.Write(s));
        }
    }
}
