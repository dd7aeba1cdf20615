CREATE TABLE customers (
    id          SERIAL PRIMARY KEY,
    email       VARCHAR(255) NOT NULL UNIQUE,
    full_name   VARCHAR(200) NOT NULL,
    created_at  TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE orders (
    id           SERIAL PRIMARY KEY,
    customer_id  INTEGER NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
    status       VARCHAR(20) NOT NULL DEFAULT 'pending',
    total_cents  INTEGER NOT NULL CHECK (total_cents >= 0),
    placed_at    TIMESTAMP NOT NULL DEFAULT NOW()
);

CREATE INDEX idx_orders_customer ON orders (customer_id, placed_at DESC);

INSERT INTO customers (email, full_name) VALUES
    ('ana@example.com', 'Ana Silva'),
    ('bo@example.com', 'Bo Jensen');

SELECT c.full_name,
       COUNT(o.id) AS order_count,
       COALESCE(SUM(o.total_cents), 0) / 100.0 AS total_spent
FROM customers c
LEFT JOIN orders o ON o.customer_id = c.id AND o.status <> 'cancelled'
WHERE c.created_at >= DATE '2024-01-01'
GROUP BY c.full_name
HAVING COUNT(o.id) > 1
ORDER BY total_spent DESC
LIMIT 10;

UPDATE orders SET status = 'shipped' WHERE status = 'paid' AND placed_at < NOW() - INTERVAL '2 days';

DELETE FROM orders WHERE status = 'cancelled' AND placed_at < '2023-01-01';
