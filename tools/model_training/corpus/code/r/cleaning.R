# Clean a survey export
raw <- read.csv("survey.csv", stringsAsFactors = FALSE, na.strings = c("", "NA"))
names(raw) <- tolower(gsub("[^A-Za-z0-9]+", "_", names(raw)))

raw$age <- as.numeric(raw$age)
raw <- raw[!is.na(raw$age) & raw$age >= 18, ]
raw$group <- factor(raw$group, levels = c("control", "treatment"))

summary_stats <- aggregate(score ~ group, data = raw, FUN = function(s) c(mean = mean(s), n = length(s)))
print(summary_stats)

t_result <- t.test(score ~ group, data = raw)
cat("p-value:", format(t_result$p.value, digits = 3), "\n")

library(tidyr)
long <- pivot_longer(raw, cols = starts_with("q"), names_to = "question", values_to = "answer")
counts <- table(long$question, long$answer)
prop.table(counts, margin = 1)

write.csv(raw, "survey_clean.csv", row.names = FALSE)
if (nrow(raw) < 10) {
  warning("very few rows left")
} else {
  message("rows: ", nrow(raw))
}
boxplot(score ~ group, data = raw, col = c("grey", "orange"))
