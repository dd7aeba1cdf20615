val evens = (1 to 10).filter(_ % 2 == 0)

def greet(name: String): String = s"Hello, $name"

case class User(id: Long, name: String)

val total = orders.map(_.amount).sum

implicit val ec: ExecutionContext = ExecutionContext.global

sealed trait Shape
final case class Circle(r: Double) extends Shape

people.groupBy(_.city).view.mapValues(_.size).toMap

val result = Future { compute() }.map(_ * 2)

for (i <- 1 to 3) println(i)

xs match {
  case head :: _ => head
  case Nil => 0
}
