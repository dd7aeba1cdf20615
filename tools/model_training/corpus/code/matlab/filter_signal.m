function [filtered, spectrum] = filter_signal(signal, fs, cutoff)
%FILTER_SIGNAL Low-pass filter a signal and return its spectrum.
%   [F, S] = FILTER_SIGNAL(X, FS, FC) filters X sampled at FS Hz.

if nargin < 3
    cutoff = 50;
end

[b, a] = butter(4, cutoff / (fs / 2), 'low');
filtered = filtfilt(b, a, signal);

n = length(filtered);
Y = fft(filtered);
P2 = abs(Y / n);
spectrum = P2(1:floor(n/2)+1);
spectrum(2:end-1) = 2 * spectrum(2:end-1);

f = fs * (0:(n/2)) / n;
figure;
subplot(2, 1, 1);
plot((0:n-1) / fs, signal, 'b', (0:n-1) / fs, filtered, 'r');
xlabel('Time (s)');
ylabel('Amplitude');
legend('raw', 'filtered');
title('Signal');

subplot(2, 1, 2);
plot(f, spectrum);
xlabel('Frequency (Hz)');
grid on;
end
