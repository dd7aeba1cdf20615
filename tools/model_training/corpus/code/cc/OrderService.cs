using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading.Tasks;

namespace Shop.Services
{
    public interface IOrderRepository
    {
        Task<Order?> FindAsync(Guid id);
        Task SaveAsync(Order order);
    }

    public class Order
    {
        public Guid Id { get; set; } = Guid.NewGuid();
        public string Customer { get; set; } = string.Empty;
        public List<OrderLine> Lines { get; } = new List<OrderLine>();
        public decimal Total => Lines.Sum(l => l.Price * l.Quantity);
    }

    public record OrderLine(string Sku, decimal Price, int Quantity);

    public class OrderService
    {
        private readonly IOrderRepository _repository;

        public OrderService(IOrderRepository repository)
        {
            _repository = repository ?? throw new ArgumentNullException(nameof(repository));
        }

        public async Task<decimal> AddLineAsync(Guid orderId, string sku, decimal price, int quantity = 1)
        {
            var order = await _repository.FindAsync(orderId);
            if (order is null)
            {
                throw new KeyNotFoundException($"Order {orderId} not found");
            }
            order.Lines.Add(new OrderLine(sku, price, quantity));
            await _repository.SaveAsync(order);
            return order.Total;
        }

        public IEnumerable<string> TopCustomers(IEnumerable<Order> orders, int count)
        {
            return orders
                .GroupBy(o => o.Customer)
                .OrderByDescending(g => g.Sum(o => o.Total))
                .Take(count)
                .Select(g => g.Key);
        }
    }
}
