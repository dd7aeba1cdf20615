package shapes;

import java.util.Arrays;
import java.util.Comparator;
import java.util.List;

public interface Shape {
    double area();

    default String describe() {
        return getClass().getSimpleName() + " with area " + String.format("%.2f", area());
    }
}

class Circle implements Shape {
    private final double radius;

    Circle(double radius) {
        this.radius = radius;
    }

    @Override
    public double area() {
        return Math.PI * radius * radius;
    }
}

class Square implements Shape {
    private final double side;

    Square(double side) {
        this.side = side;
    }

    @Override
    public double area() {
        return side * side;
    }
}

class Main {
    public static void main(String[] args) {
        List<Shape> shapes = Arrays.asList(new Circle(1.5), new Square(2.0));
        shapes.sort(Comparator.comparingDouble(Shape::area));
        for (Shape shape : shapes) {
            System.out.println(shape.describe());
        }
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < 3; i++) {
            sb.append(i).append(',');
        }
        String result = sb.toString();
        if (result.isEmpty()) {
            throw new IllegalStateException("empty");
        }
        System.out.println(result);
    }
}
