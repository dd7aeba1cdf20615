library(dplyr)
library(ggplot2)
library(readr)

sales <- read_csv("data/sales.csv", show_col_types = FALSE)

summary_by_region <- sales %>%
  filter(!is.na(amount), amount > 0) %>%
  mutate(month = format(as.Date(date), "%Y-%m")) %>%
  group_by(region, month) %>%
  summarise(total = sum(amount), orders = n(), .groups = "drop") %>%
  arrange(desc(total))

print(head(summary_by_region, 10))

model <- lm(amount ~ price + discount, data = sales)
summary(model)
coef(model)

p <- ggplot(summary_by_region, aes(x = month, y = total, colour = region)) +
  geom_line() +
  geom_point(size = 2) +
  labs(title = "Monthly sales", x = "Month", y = "Total") +
  theme_minimal()
ggsave("monthly_sales.png", p, width = 8, height = 5)

normalize <- function(x, na.rm = TRUE) {
  (x - mean(x, na.rm = na.rm)) / sd(x, na.rm = na.rm)
}

scores <- c(12, 15, 9, NA, 20)
z <- normalize(scores)
df <- data.frame(id = seq_along(scores), score = scores, z = z)
df$band <- ifelse(df$score > 10, "high", "low")
results <- sapply(split(df$score, df$band), mean, na.rm = TRUE)
for (i in 1:nrow(df)) {
  if (is.na(df$score[i])) next
  cat(sprintf("%d: %.2f\n", df$id[i], df$z[i]))
}
m <- matrix(1:6, nrow = 2)
t(m) %*% m
lst <- list(a = 1, b = "two", c = TRUE)
str(lst)
