-- Employees and departments
CREATE TABLE departments (
    dept_id INT PRIMARY KEY,
    name VARCHAR(100) NOT NULL
);

CREATE TABLE employees (
    emp_id INT PRIMARY KEY,
    name VARCHAR(100),
    salary DECIMAL(10, 2),
    dept_id INT,
    hired DATE,
    FOREIGN KEY (dept_id) REFERENCES departments(dept_id)
);

SELECT d.name AS department, AVG(e.salary) AS avg_salary, MAX(e.hired) AS last_hire
FROM employees e
INNER JOIN departments d ON e.dept_id = d.dept_id
GROUP BY d.name
ORDER BY avg_salary DESC;

SELECT name FROM employees WHERE salary > (SELECT AVG(salary) FROM employees);

SELECT * FROM employees WHERE dept_id IN (1, 2, 3) AND hired BETWEEN '2020-01-01' AND '2020-12-31';

UPDATE employees SET salary = salary * 1.05 WHERE dept_id = 2;

INSERT INTO departments (dept_id, name) VALUES (4, 'Research');

SELECT e.name, RANK() OVER (PARTITION BY e.dept_id ORDER BY e.salary DESC) AS rnk FROM employees e;

CREATE UNIQUE INDEX ux_employees_name ON employees(name);
