println(total)

println(s"Total: ${items.size}")

val names = List("ada", "grace")

val ages = Map("ada" -> 36, "grace" -> 45)

def square(x: Int): Int = x * x

names.foreach(println)

val upper = names.map(_.toUpperCase)

var count = 0

for (i <- 1 to 10) println(i)

import scala.collection.mutable

object Hello extends App

trait Shape { def area: Double }

val result = items.filter(_.active).map(_.name)

x match {
  case Some(v) => v
  case None => 0
}

implicit val ec: ExecutionContext = ExecutionContext.global

val sum = numbers.foldLeft(0)(_ + _)

lazy val config = ConfigFactory.load()

sealed trait Animal

case object Empty extends Tree

val opt: Option[String] = None

Future { compute() }.map(r => println(r))

def main(args: Array[String]): Unit = {

names.zipWithIndex.foreach { case (n, i) => println(s"$i: $n") }
