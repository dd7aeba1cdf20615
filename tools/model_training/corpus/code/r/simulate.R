set.seed(42)
n <- 1000
x <- rnorm(n, mean = 5, sd = 2)
y <- 3 * x + rnorm(n)
fit <- lm(y ~ x)
plot(x, y, main = "Simulated data", col = "steelblue", pch = 19)
abline(fit, col = "red", lwd = 2)
hist(residuals(fit), breaks = 30)
boot_means <- replicate(500, mean(sample(x, replace = TRUE)))
quantile(boot_means, c(0.025, 0.975))
tbl <- table(cut(x, breaks = 5))
barplot(tbl)
f <- function(k) {
  if (k <= 1) return(1)
  k * f(k - 1)
}
vapply(1:5, f, numeric(1))
l <- lapply(1:3, function(i) i^2)
names(l) <- c("one", "two", "three")
mat <- apply(matrix(runif(9), 3), 2, max)
while (TRUE) { break }
repeat { break }
x[x > 7] <- NA
sum(is.na(x))
