% Matrix operations demo
clear; clc; close all;

A = [4 -2 1; 3 6 -4; 2 1 8];
b = [12; -25; 32];
x = A \ b;
fprintf('Solution: %6.3f\n', x);

[V, D] = eig(A);
disp(diag(D)');

I = eye(3);
B = A .* I + zeros(3) + ones(3, 3) * 0.5;
C = A';
detA = det(A);

t = linspace(0, 2*pi, 100);
y = sin(t) .^ 2 + cos(t);
plot(t, y, 'LineWidth', 2);
hold on;
plot(t, cumsum(y) / 100, '--');
hold off;

s = struct('name', 'sensor', 'values', rand(1, 10));
for k = 1:numel(s.values)
    if s.values(k) > 0.5
        s.values(k) = 1;
    elseif s.values(k) < 0.1
        s.values(k) = 0;
    end
end
names = {'alpha', 'beta'};
result = cellfun(@length, names);
while true
    break;
end
switch detA > 0
    case true
        disp('positive');
    otherwise
        disp('non-positive');
end
