% Load measurements and fit a line
data = readmatrix('measurements.csv');
t = data(:, 1);
v = data(:, 2);

valid = ~isnan(v) & v > 0;
t = t(valid);
v = v(valid);

p = polyfit(t, v, 1);
fitted = polyval(p, t);
residual = v - fitted;

fprintf('slope = %.4f, intercept = %.4f\n', p(1), p(2));
fprintf('RMS error: %.3f\n', sqrt(mean(residual.^2)));

figure('Name', 'Fit');
scatter(t, v, 12, 'filled');
hold on;
plot(t, fitted, 'k-', 'LineWidth', 1.5);
xlabel('t [s]');
ylabel('v [m/s]');
legend({'data', 'fit'}, 'Location', 'northwest');
hold off;

results = table(t, v, fitted, 'VariableNames', {'Time', 'Value', 'Fit'});
writetable(results, 'fit_results.csv');
M = magic(4);
disp(sum(M, 1));
disp(M(2:3, [1 end]));
idx = find(v > mean(v) + 2 * std(v));
if isempty(idx)
    disp('no outliers');
end
