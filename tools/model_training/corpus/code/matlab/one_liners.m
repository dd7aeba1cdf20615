A = rand(4);
b = A \ ones(4, 1);

disp(['Mean: ', num2str(mean(data))]);

figure; hold on; grid on;

function y = square(x)
    y = x.^2;
end

M = magic(4);
M(2, :) = [];

fprintf('%d items\n', numel(items));

[m, idx] = max(values);

t = 0:0.01:1;
y = exp(-t) .* cos(2*pi*5*t);

load('results.mat');
xlabel('Time (s)'); ylabel('Amplitude');

if isempty(x), error('x must not be empty'); end
