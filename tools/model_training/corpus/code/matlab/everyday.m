disp(x)

disp('Done')

disp(['Total: ', num2str(total)])

fprintf('Saved %s\n', name);

x = 1:10;

y = x.^2;

A = zeros(3);

B = ones(2, 4);

n = numel(v);

[rows, cols] = size(A);

names = {'ada', 'grace'};

s = struct('name', 'Ada', 'age', 36);

for i = 1:numel(names)
    disp(names{i})
end

if x > 0
    disp('positive')
end

plot(t, y, 'r-');

title('Signal');

clear all; close all; clc;

v = linspace(0, 1, 50);

M = eye(4);

data = readtable('data.csv');

result = sum(A(:));

x = input('Enter a value: ');

save('out.mat', 'x');

mean(data, 2)

C = A';

idx = find(v > 0.5);
