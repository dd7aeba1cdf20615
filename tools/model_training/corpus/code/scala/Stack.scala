object Collections {
  class Stack[A] {
    private var elements: List[A] = Nil
    def push(x: A): Unit = elements = x :: elements
    def peek: Option[A] = elements.headOption
    def pop(): A = {
      val top = elements.head
      elements = elements.tail
      top
    }
  }

  def fib(n: Int): BigInt = {
    @annotation.tailrec
    def loop(i: Int, a: BigInt, b: BigInt): BigInt = if (i == 0) a else loop(i - 1, b, a + b)
    loop(n, 0, 1)
  }

  implicit class RichInt(val n: Int) extends AnyVal {
    def squared: Int = n * n
  }

  def main(args: Array[String]): Unit = {
    val s = new Stack[Int]
    s.push(1); s.push(2)
    println(s.pop())
    val words = Seq("apple", "banana", "cherry")
    words.zipWithIndex.foreach { case (w, i) => println(s"$i: $w") }
    println(words.filter(_.length > 5).map(_.toUpperCase).mkString(", "))
    println(3.squared + fib(10).toInt)
    val m = Map("a" -> 1, "b" -> 2).getOrElse("c", 0)
  }
}
