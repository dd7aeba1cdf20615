using System;
using System.IO;
using System.Text;

class Program
{
    static void Main(string[] args)
    {
        var builder = new StringBuilder();
        foreach (var line in File.ReadLines(args.Length > 0 ? args[0] : "input.txt"))
        {
            if (string.IsNullOrWhiteSpace(line)) continue;
            builder.AppendLine(line.Trim());
        }
        Console.WriteLine(builder.ToString());
        int? maybe = null;
        Console.WriteLine(maybe ?? 42);
        var point = (X: 1, Y: 2);
        Console.WriteLine($"{point.X}, {point.Y}");
        try
        {
            checked { int big = int.MaxValue; big++; }
        }
        catch (OverflowException ex)
        {
            Console.Error.WriteLine(ex.Message);
        }
    }

    public static T Max<T>(T a, T b) where T : IComparable<T> => a.CompareTo(b) > 0 ? a : b;

    private event EventHandler? Changed;

    protected virtual void OnChanged() => Changed?.Invoke(this, EventArgs.Empty);

    internal sealed class Counter
    {
        private int _value;
        public int Next() => ++_value;
    }
}
