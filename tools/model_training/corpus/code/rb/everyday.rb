puts name

puts "Total: #{total}"

p items

names = ['ada', 'grace']

ages = { ada: 36, grace: 45 }

items.each { |item| puts item.name }

names.map { |n| n.upcase }

values.select { |v| v > 3 }

names.each do |name|
  puts name
end

def greet(name)
  "Hello, #{name}"
end

require 'json'

require_relative 'helper'

class User < ApplicationRecord

attr_reader :name, :age

5.times { |i| puts i }

total = prices.sum

puts 'Done' if done

File.open('notes.txt', 'w') { |f| f.write(text) }

@user = User.find(params[:id])

has_many :comments

data = JSON.parse(body, symbolize_names: true)

raise ArgumentError, 'empty name' if name.empty?

names.each_with_index { |n, i| puts "#{i}: #{n}" }

module Admin
