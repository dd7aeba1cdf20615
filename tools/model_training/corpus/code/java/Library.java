package com.example.library;

import java.time.LocalDate;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.stream.Collectors;

public class Library {
    private final Map<String, Book> books = new HashMap<>();
    private final List<Loan> loans = new ArrayList<>();

    public static final class Book {
        private final String isbn;
        private final String title;
        private final String author;

        public Book(String isbn, String title, String author) {
            this.isbn = isbn;
            this.title = title;
            this.author = author;
        }

        public String getIsbn() { return isbn; }
        public String getTitle() { return title; }
        public String getAuthor() { return author; }
    }

    public record Loan(String isbn, String member, LocalDate due) {}

    public void addBook(Book book) {
        if (books.containsKey(book.getIsbn())) {
            throw new IllegalArgumentException("Duplicate ISBN: " + book.getIsbn());
        }
        books.put(book.getIsbn(), book);
    }

    public Optional<Book> findByTitle(String title) {
        return books.values().stream()
                .filter(b -> b.getTitle().equalsIgnoreCase(title))
                .findFirst();
    }

    public List<Loan> overdue(LocalDate today) {
        return loans.stream()
                .filter(loan -> loan.due().isBefore(today))
                .collect(Collectors.toList());
    }

    @Override
    public String toString() {
        return "Library{books=" + books.size() + ", loans=" + loans.size() + "}";
    }

    public static void main(String[] args) {
        Library library = new Library();
        library.addBook(new Book("978-0", "Dune", "Herbert"));
        System.out.println(library.findByTitle("dune").map(Book::getAuthor).orElse("none"));
    }
}
