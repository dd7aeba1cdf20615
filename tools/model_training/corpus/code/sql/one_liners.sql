SELECT * FROM customers WHERE country = 'DE';

INSERT INTO tags (name) VALUES ('urgent'), ('later');

DELETE FROM sessions WHERE expires_at < NOW();

ALTER TABLE orders ADD COLUMN shipped_at TIMESTAMP NULL;

SELECT o.id, c.name
FROM orders o
JOIN customers c ON c.id = o.customer_id;

CREATE INDEX idx_users_email ON users (email);

SELECT COUNT(DISTINCT user_id) AS visitors FROM visits WHERE day = CURRENT_DATE;

DROP TABLE IF EXISTS tmp_import;

SELECT TOP 10 * FROM dbo.Products ORDER BY UnitPrice DESC;

BEGIN;
UPDATE accounts SET balance = balance - 100 WHERE id = 1;
COMMIT;
