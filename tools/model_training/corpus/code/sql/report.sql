WITH monthly AS (
    SELECT date_trunc('month', placed_at) AS month,
           SUM(total_cents) AS revenue
    FROM orders
    GROUP BY 1
)
SELECT month,
       revenue,
       LAG(revenue) OVER (ORDER BY month) AS previous,
       ROUND(100.0 * (revenue - LAG(revenue) OVER (ORDER BY month)) / NULLIF(LAG(revenue) OVER (ORDER BY month), 0), 2) AS growth
FROM monthly
ORDER BY month;

ALTER TABLE customers ADD COLUMN phone VARCHAR(30);
CREATE VIEW active_customers AS
    SELECT * FROM customers WHERE id IN (SELECT DISTINCT customer_id FROM orders);
BEGIN TRANSACTION;
UPDATE accounts SET balance = balance - 100 WHERE id = 1;
UPDATE accounts SET balance = balance + 100 WHERE id = 2;
COMMIT;
SELECT name, CASE WHEN price > 100 THEN 'expensive' ELSE 'cheap' END AS band FROM products WHERE name LIKE 'A%' AND stock IS NOT NULL;
DROP TABLE IF EXISTS temp_import;
