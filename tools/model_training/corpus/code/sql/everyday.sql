SELECT COUNT(*) FROM orders;

SELECT id, name FROM customers WHERE city = 'Paris';

INSERT INTO users (name, email) VALUES ('Ada', 'ada@example.com');

DROP TABLE IF EXISTS tmp;

CREATE TABLE items (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL
);

ALTER TABLE users ADD COLUMN age INT;

SELECT * FROM orders ORDER BY created_at DESC LIMIT 10;

SELECT u.name, o.total FROM users u JOIN orders o ON o.user_id = u.id;

UPDATE items SET price = price * 1.1;

SELECT DISTINCT country FROM customers;

BEGIN;

COMMIT;

GRANT SELECT ON reports TO analyst;

SELECT name FROM users WHERE email LIKE '%@example.com';

SELECT category, AVG(price) FROM products GROUP BY category HAVING AVG(price) > 10;

TRUNCATE TABLE logs;

CREATE VIEW active_users AS SELECT * FROM users WHERE active = 1;

SELECT * FROM events WHERE created_at > NOW() - INTERVAL '1 day';

DELETE FROM carts WHERE updated_at < '2023-01-01';

SELECT id FROM users WHERE id IN (SELECT user_id FROM orders);

USE shop;

SHOW TABLES;
