#!/usr/bin/env ruby
require 'optparse'
require 'csv'

options = { limit: 5 }
OptionParser.new do |opts|
  opts.banner = 'Usage: script.rb [options] FILE'
  opts.on('-l', '--limit N', Integer, 'rows to show') { |n| options[:limit] = n }
end.parse!

file = ARGV.first or abort('missing file')
rows = CSV.read(file, headers: true)
totals = Hash.new(0)

rows.each do |row|
  totals[row['category']] += row['amount'].to_f
end

totals.sort_by { |_, amount| -amount }.first(options[:limit]).each_with_index do |(category, amount), index|
  printf("%2d. %-15s %10.2f\n", index + 1, category, amount)
end

def fizzbuzz(n)
  (1..n).map do |i|
    if (i % 15).zero? then 'FizzBuzz'
    elsif (i % 3).zero? then 'Fizz'
    elsif (i % 5).zero? then 'Buzz'
    else i.to_s
    end
  end
end

puts fizzbuzz(15).join(' ')
name = gets&.chomp || 'nobody'
puts "Hello, #{name.capitalize}!" if name.length > 0
