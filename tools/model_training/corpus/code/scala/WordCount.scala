import scala.io.Source
import scala.collection.mutable

object WordCount {
  def count(lines: Iterator[String]): Map[String, Int] = {
    val counts = mutable.Map.empty[String, Int].withDefaultValue(0)
    for {
      line <- lines
      word <- line.toLowerCase.split("\\W+") if word.nonEmpty
    } counts(word) += 1
    counts.toMap
  }

  def main(args: Array[String]): Unit = {
    val source = Source.fromFile(args.headOption.getOrElse("input.txt"))
    try {
      val counts = count(source.getLines())
      counts.toSeq.sortBy { case (_, n) => -n }.take(10).foreach { case (w, n) =>
        println(f"$w%-15s $n%5d")
      }
    } finally source.close()
  }
}

trait Greeter {
  def name: String
  def greet(): String = s"Hello, $name"
}

class Person(val name: String, val age: Int) extends Greeter {
  require(age >= 0, "age must not be negative")
  override def toString: String = s"Person($name, $age)"
}

val people = Seq(new Person("Ana", 30), new Person("Bo", 12))
val (adults, minors) = people.partition(_.age >= 18)
println(adults.map(_.greet()).mkString("; "))
val maybe: Option[Person] = people.find(_.name == "Cy")
println(maybe.fold("nobody")(_.name))
