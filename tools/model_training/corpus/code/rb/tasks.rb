class Task < ApplicationRecord
  belongs_to :project
  has_many :comments, dependent: :destroy
  validates :name, presence: true, length: { maximum: 100 }
  scope :open, -> { where(done: false) }
  before_save :normalize_name

  def overdue?
    due_on.present? && due_on < Date.today
  end

  private

  def normalize_name
    self.name = name.to_s.squeeze(' ').strip
  end
end

class TasksController < ApplicationController
  before_action :set_task, only: %i[show update destroy]

  def index
    @tasks = Task.open.order(created_at: :desc)
    render json: @tasks
  end

  def update
    if @task.update(task_params)
      render json: @task
    else
      render json: @task.errors, status: :unprocessable_entity
    end
  end

  private

  def set_task
    @task = Task.find(params[:id])
  end

  def task_params
    params.require(:task).permit(:name, :due_on, :done)
  end
end

5.times { |i| puts "tick #{i}" unless i.even? }
total = [1, 2, 3].inject(0) { |sum, n| sum + n }
puts total
