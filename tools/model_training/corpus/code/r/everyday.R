print(total)

cat("Total:", total, "\n")

names <- c("ada", "grace")

ages <- list(ada = 36, grace = 45)

x <- 1:10

mean(x)

df <- data.frame(name = names, age = c(36, 45))

head(df)

library(tidyverse)

df %>% filter(age > 30) %>% select(name)

for (i in seq_along(names)) {
  print(names[i])
}

square <- function(x) {
  x^2
}

sapply(values, function(v) v * 2)

plot(x, y, type = "l")

nrow(df)

install.packages("ggplot2")

str(df)

write.csv(df, "out.csv", row.names = FALSE)

paste0("item_", 1:3)

if (is.na(value)) value <- 0

m <- matrix(1:6, nrow = 2)

table(df$group)

lm(y ~ x, data = df)
