package shop

import scala.concurrent.{ExecutionContext, Future}
import scala.util.{Failure, Success, Try}

sealed trait Status
case object Pending extends Status
case object Shipped extends Status
final case class Cancelled(reason: String) extends Status

case class Line(sku: String, price: BigDecimal, quantity: Int) {
  def total: BigDecimal = price * quantity
}

case class Order(id: Long, lines: List[Line], status: Status = Pending) {
  lazy val total: BigDecimal = lines.map(_.total).sum
  def ship: Either[String, Order] = status match {
    case Pending      => Right(copy(status = Shipped))
    case Shipped      => Left("already shipped")
    case Cancelled(r) => Left(s"cancelled: $r")
  }
}

trait OrderRepository {
  def find(id: Long): Future[Option[Order]]
  def save(order: Order): Future[Unit]
}

class OrderService(repo: OrderRepository)(implicit ec: ExecutionContext) {
  def shipOrder(id: Long): Future[Either[String, Order]] =
    repo.find(id).flatMap {
      case Some(order) =>
        order.ship match {
          case Right(shipped) => repo.save(shipped).map(_ => Right(shipped))
          case left @ Left(_) => Future.successful(left)
        }
      case None => Future.successful(Left(s"order $id not found"))
    }
}

object Main extends App {
  val lines = List(Line("a", 2.5, 2), Line("b", 10, 1))
  val order = Order(1L, lines)
  println(order.total)
  val parsed = Try("42".toInt) match {
    case Success(n) => n
    case Failure(e) => -1
  }
  for (i <- 1 to 3 if i % 2 == 1) yield i * parsed
  val grouped = lines.groupBy(_.sku).view.mapValues(_.size).toMap
  println(grouped)
}
